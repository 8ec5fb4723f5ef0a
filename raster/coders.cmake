# The two plane line coders and their decoders.
add_library(qx_coders STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bit_line_coder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bit_line_decoder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nibble_pair_coder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_pattern_coder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nibble_line_coder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nibble_line_decoder.cpp)
