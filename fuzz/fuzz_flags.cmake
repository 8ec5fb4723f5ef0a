# Compiler flags of a fuzz build (QX_FUZZ): every library is instrumented for
# libFuzzer's coverage feedback and built with AddressSanitizer and
# UndefinedBehaviorSanitizer; the harnesses add the libFuzzer driver
# (fuzz/CMakeLists.txt). Only clang has libFuzzer.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "QX_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer -gline-tables-only)
add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
