# The image band driver and its raster blocks.
add_library(qx_band STATIC
  ${CMAKE_CURRENT_LIST_DIR}/band_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/raster_block.cpp)
target_link_libraries(qx_band PUBLIC qx_coders qx_colour qx_halftone qx_pclxl)
