# Speed of the two plane line coders and their decoders.
add_executable(bench_coders ${CMAKE_CURRENT_LIST_DIR}/coders_bench.cpp)
target_link_libraries(bench_coders PRIVATE qx_coders benchmark::benchmark_main)
