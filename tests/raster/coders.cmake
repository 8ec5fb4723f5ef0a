# Tests of the two plane line coders and their decoders.
add_executable(coders_test
  ${CMAKE_CURRENT_LIST_DIR}/bit_line_coder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bit_line_decoder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/coder_model_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nibble_line_coder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nibble_line_decoder_test.cpp)
target_link_libraries(coders_test PRIVATE qx_coders qx_test_common GTest::gtest_main)
gtest_discover_tests(coders_test)
