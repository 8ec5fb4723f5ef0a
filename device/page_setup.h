// Page begin and end: the BeginPage attributes (orientation, media source,
// size and type, duplex) and the page's copies and EndPage.
#pragma once

#include <cstdint>

struct DeviceContext;

// Paper code of JIS B6, sent as a custom media size.
constexpr int16_t kPaperCodeJisB6 = 256;

void BeginPageOut(DeviceContext* pDevice);
void EndPageOut(DeviceContext* pDevice);
