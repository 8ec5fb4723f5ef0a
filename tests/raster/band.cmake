# Tests of the image band driver.
add_executable(band_driver_test
  ${CMAKE_CURRENT_LIST_DIR}/band_driver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/band_fixture.cpp)
target_link_libraries(band_driver_test PRIVATE qx_band qx_test_common GTest::gtest_main)
gtest_discover_tests(band_driver_test)

# Its own process: the termination flag stays set once requested.
add_executable(band_termination_test
  ${CMAKE_CURRENT_LIST_DIR}/band_termination_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/band_fixture.cpp)
target_link_libraries(band_termination_test PRIVATE qx_band qx_test_common GTest::gtest_main)
gtest_discover_tests(band_termination_test)
