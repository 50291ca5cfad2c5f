# FFTW 2, built from Debian's source package by fftw/library/build-fftw2: the library fftw2,
# its threads library before it (fftw_threads_one; POSIX threads, Win32 threads on
# Windows) and the thread library those need natively. Static, so that a module's link
# options keep every FFTW symbol local.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WISEFFT_FFTW_TARGET win64 CACHE STRING "FFTW build for the target")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(WISEFFT_FFTW_TARGET win32-sse2 CACHE STRING "FFTW build for the target: win32-sse2 or win32-x87")
else()
  set(WISEFFT_FFTW_TARGET native CACHE STRING "FFTW build for the target")
endif()
set(FFTW2_DIR ${WISEFFT_FFTW_ROOT}/${WISEFFT_FFTW_TARGET})
# The modules carry a second FFTW for x86-64-v3 processors (AVX2, FMA) and, on 64-bit
# systems, a third for x86-64-v4 ones (AVX-512), their symbols renamed; the module chooses
# one at its first call (fftw/boundary/copies.cpp). None beside the x87 build (its processors have no
# AVX2) or the fuzz build.
set(WISEFFT_FFTW_V3_TARGET "")
set(WISEFFT_FFTW_V4_TARGET "")
if(WISEFFT_FFTW_TARGET MATCHES "^(native|win64)$")
  set(WISEFFT_FFTW_V3_TARGET ${WISEFFT_FFTW_TARGET}-v3)
  set(WISEFFT_FFTW_V4_TARGET ${WISEFFT_FFTW_TARGET}-v4)
elseif(WISEFFT_FFTW_TARGET STREQUAL "win32-sse2")
  set(WISEFFT_FFTW_V3_TARGET win32-v3)
endif()

# The script returns at once when its build is there and made by its present version.
foreach(target ${WISEFFT_FFTW_TARGET} ${WISEFFT_FFTW_V3_TARGET} ${WISEFFT_FFTW_V4_TARGET})
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/fftw/library/build-fftw2 ${target} ${WISEFFT_FFTW_ROOT}/${target}
    RESULT_VARIABLE fftw2_result)
  if(NOT fftw2_result EQUAL 0)
    message(FATAL_ERROR "Building FFTW 2 for ${target} failed")
  endif()
endforeach()
file(GLOB fftw2_build_files ${PROJECT_SOURCE_DIR}/fftw/library/*
  ${PROJECT_SOURCE_DIR}/fftw/generator/codelet_gen.cpp)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${fftw2_build_files})

add_library(fftw2_core STATIC IMPORTED)
set_target_properties(fftw2_core PROPERTIES
  IMPORTED_LOCATION ${FFTW2_DIR}/lib/libfftw.a
  INTERFACE_INCLUDE_DIRECTORIES ${FFTW2_DIR}/include)
add_library(fftw2_threads STATIC IMPORTED)
set_target_properties(fftw2_threads PROPERTIES
  IMPORTED_LOCATION ${FFTW2_DIR}/lib/libfftw_threads.a
  INTERFACE_INCLUDE_DIRECTORIES ${FFTW2_DIR}/include)
add_library(fftw2 INTERFACE)
target_link_libraries(fftw2 INTERFACE fftw2_threads fftw2_core)
# Windows threads come from kernel32, which every program links.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(THREADS_PREFER_PTHREAD_FLAG ON)
  find_package(Threads REQUIRED)
  target_link_libraries(fftw2 INTERFACE Threads::Threads)
endif()

# The vector builds: their libraries, and their fftw_renamed_v3.h (_v4.h) for the one file
# that calls each. An empty target where there is none.
foreach(level v3 v4)
  string(TOUPPER ${level} LEVEL)
  add_library(fftw2_${level} INTERFACE)
  if(WISEFFT_FFTW_${LEVEL}_TARGET)
    set(dir ${WISEFFT_FFTW_ROOT}/${WISEFFT_FFTW_${LEVEL}_TARGET})
    target_link_libraries(fftw2_${level} INTERFACE ${dir}/lib/libfftw_threads.a
      ${dir}/lib/libfftw.a fftw2)
    target_include_directories(fftw2_${level} INTERFACE ${dir}/include)
    target_compile_definitions(fftw2_${level} INTERFACE WISEFFT_FFTW_${LEVEL})
  endif()
endforeach()
