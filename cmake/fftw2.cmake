# FFTW 2, built from Debian's source package by scripts/build-fftw2, as an imported
# static library named fftw2.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WISEFFT_FFTW_TARGET win64 CACHE STRING "FFTW build for the target")
elseif(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(WISEFFT_FFTW_TARGET win32-sse2 CACHE STRING "FFTW build for the target: win32-sse2 or win32-x87")
else()
  set(WISEFFT_FFTW_TARGET native CACHE STRING "FFTW build for the target")
endif()
set(FFTW2_DIR ${WISEFFT_FFTW_ROOT}/${WISEFFT_FFTW_TARGET})

if(NOT EXISTS ${FFTW2_DIR}/lib/libfftw.a)
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-fftw2 ${WISEFFT_FFTW_TARGET} ${FFTW2_DIR}
    RESULT_VARIABLE fftw_result)
  if(NOT fftw_result EQUAL 0)
    message(FATAL_ERROR "Building FFTW 2 for ${WISEFFT_FFTW_TARGET} failed")
  endif()
endif()

add_library(fftw2 STATIC IMPORTED)
set_target_properties(fftw2 PROPERTIES
  IMPORTED_LOCATION ${FFTW2_DIR}/lib/libfftw.a
  INTERFACE_INCLUDE_DIRECTORIES ${FFTW2_DIR}/include)
