// Brightness, contrast and colour-key curves: natural cubic splines through
// three control points at 0, 127 and 255.
#pragma once

#include <cstdint>

// Fills the 768-byte curve buffer (R, G, B curves of 256 entries).
void BuildToneCurves(int nBrightness, int nContrast, int nRed, int nGreen, int nBlue,
                     uint8_t* pCurves);

// Natural cubic spline through (pnX[i], pfY[i]), i < n, evaluated at
// 0 .. nCount - 1 into pfOut. Returns 1, or 0 when working memory is missing.
int EvalNaturalSpline(const int* pnX, const float* pfY, int n, float* pfOut, int nCount);
