# Windows builds, 32-bit (cmake/mingw-i686.cmake) and 64-bit (cmake/mingw-x86_64.cmake):
# wisefft.dll imports the host's operations from the host's library and exports IDL_Load
# alone; the stand-in host becomes that library; tests run under Wine in a prefix inside the
# build tree.
#   32-bit: Idl32.dll, operations by ordinal (host/idl32.def), the 32-bit records.
#   64-bit: idl.dll, operations by their API names (host/idl.def), the 64-bit records.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  if(NOT WISEFFT_HOST_API)
    message(FATAL_ERROR "64-bit Windows hosts take the host API binding: -DWISEFFT_HOST_API=1")
  endif()
  set(WISEFFT_HOST_LIBRARY idl)
  set(WISEFFT_HOST_DEF ${PROJECT_SOURCE_DIR}/host/idl.def)
  set(WISEFFT_PACKAGE win64)
  set(WISEFFT_WINE_ARCH --win64)
  set(WISEFFT_WINDOWS_FLOOR 0x0502)  # Windows XP x64 and Server 2003
else()
  if(WISEFFT_HOST_API)
    message(FATAL_ERROR "32-bit Windows hosts take the ordinal binding: -DWISEFFT_HOST_API=0")
  endif()
  set(WISEFFT_HOST_LIBRARY Idl32)
  set(WISEFFT_HOST_DEF ${PROJECT_SOURCE_DIR}/host/idl32.def)
  set(WISEFFT_PACKAGE win32)
  set(WISEFFT_WINE_ARCH "")
  set(WISEFFT_WINDOWS_FLOOR 0x0501)  # Windows XP
endif()

# The module's import library, made from the .def file: by ordinal or by name, as it says.
set(WISEFFT_HOST_IMPORT ${CMAKE_BINARY_DIR}/import/lib${WISEFFT_HOST_LIBRARY}.a)
add_custom_command(OUTPUT ${WISEFFT_HOST_IMPORT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/import
  COMMAND ${CMAKE_DLLTOOL} -d ${WISEFFT_HOST_DEF} -l ${WISEFFT_HOST_IMPORT}
          -D ${WISEFFT_HOST_LIBRARY}.dll
  DEPENDS ${WISEFFT_HOST_DEF}
  COMMENT "Import library for ${WISEFFT_HOST_LIBRARY}.dll")
add_custom_target(host_import DEPENDS ${WISEFFT_HOST_IMPORT})
add_dependencies(wisefft host_import)
target_link_libraries(wisefft PRIVATE ${WISEFFT_HOST_IMPORT})
# The module's floating point as FFTW's (fftw/library/build-fftw2): on 32 bits SSE2, or x87 for
# processors without it; x86-64's own is SSE2.
if(WISEFFT_FFTW_TARGET STREQUAL "win32-sse2")
  target_compile_options(wisefft PRIVATE -msse2 -mfpmath=sse)
  target_compile_definitions(wisefft PRIVATE WISEFFT_NEEDS_SSE2)  # checked at load
endif()
# Only what is marked dllexport (IDL_Load) leaves the DLL; nothing is exported automatically.
target_link_options(wisefft PRIVATE -Wl,--exclude-all-symbols -Wl,--exclude-libs,ALL)

# The stand-in host as the host's library: the operations as the same .def file gives them
# (at their ordinals, or by name), and everything else in the library for the programs
# linked against it, but none of the static runtime inside it (ld already leaves out
# libgcc, libstdc++ and the MinGW libraries).
target_sources(minihost_lib PRIVATE ${WISEFFT_HOST_DEF})
set_target_properties(minihost_lib PROPERTIES OUTPUT_NAME ${WISEFFT_HOST_LIBRARY} PREFIX ""
  IMPORT_PREFIX "lib")
target_link_options(minihost_lib PRIVATE -Wl,--export-all-symbols
  -Wl,--exclude-libs,libgcc_eh.a:libpthread.a:libwinpthread.a)

# Programs run under Wine, in a prefix of this build's own.
set(WISEFFT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${WISEFFT_WINE_ARCH}
  ${WISEFFT_WINEPREFIX})
# Made while building, so that the first test run does not wait for it.
add_custom_command(OUTPUT ${WISEFFT_WINEPREFIX}/system.reg
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR}
  COMMENT "Wine prefix ${WISEFFT_WINEPREFIX}")
add_custom_target(wineprefix ALL DEPENDS ${WISEFFT_WINEPREFIX}/system.reg)
# Test lists are read when the tests run, not while building.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# GoogleTest built for the target from Debian's sources, under the names find_package gives.
if(WISEFFT_TESTS)
  set(WISEFFT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${WISEFFT_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    set_target_properties(${t} PROPERTIES COMPILE_OPTIONS "")  # not under our -Werror
  endforeach()
  add_library(GTest::GTest ALIAS gtest)
  add_library(GTest::Main ALIAS gtest_main)
  file(WRITE ${CMAKE_BINARY_DIR}/gtest-config/GTestConfig.cmake
    "# The GTest targets are built in this tree (cmake/win32.cmake).\nset(GTest_FOUND TRUE)\n")
  set(GTest_DIR ${CMAKE_BINARY_DIR}/gtest-config CACHE PATH "" FORCE)
endif()

# The distribution: wisefft-<version>-win32.zip (or -win64.zip) with the DLL (without debug
# information), its description file, the example script, the package's README and the
# licence, all at the top of the archive.
set(WISEFFT_ZIP ${CMAKE_BINARY_DIR}/wisefft-${PROJECT_VERSION}-${WISEFFT_PACKAGE}.zip)
set(WISEFFT_ZIP_DIR ${CMAKE_BINARY_DIR}/zip)
if(WISEFFT_PACKAGE STREQUAL "win64")
  set(WISEFFT_BITS 64)
  set(WISEFFT_OTHER_BITS 32)
else()
  set(WISEFFT_BITS 32)
  set(WISEFFT_OTHER_BITS 64)
endif()
wisefft_package_readme(windows.md WISEFFT_ZIP_README)
add_custom_command(OUTPUT ${WISEFFT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${WISEFFT_ZIP_DIR} ${WISEFFT_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WISEFFT_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wisefft> ${CMAKE_BINARY_DIR}/wisefft.dlm
          ${PROJECT_SOURCE_DIR}/LICENSE ${WISEFFT_EXAMPLE} ${WISEFFT_ZIP_DIR}
  COMMAND ${CMAKE_COMMAND} -DOUT=${WISEFFT_ZIP_DIR}/README.md "-DIN=${WISEFFT_ZIP_README}"
          -P ${PROJECT_SOURCE_DIR}/cmake/concat.cmake
  COMMAND ${CMAKE_STRIP} --strip-debug ${WISEFFT_ZIP_DIR}/wisefft.dll
  COMMAND ${CMAKE_COMMAND} -E chdir ${WISEFFT_ZIP_DIR}
          ${CMAKE_COMMAND} -E tar cf ${WISEFFT_ZIP} --format=zip --
          wisefft.dll wisefft.dlm wisefft_example.pro README.md LICENSE
  DEPENDS wisefft ${CMAKE_BINARY_DIR}/wisefft.dlm ${PROJECT_SOURCE_DIR}/LICENSE ${WISEFFT_EXAMPLE}
          ${WISEFFT_ZIP_README} ${PROJECT_SOURCE_DIR}/cmake/concat.cmake
  COMMENT "Packing ${WISEFFT_ZIP}"
  VERBATIM)
add_custom_target(${WISEFFT_PACKAGE}_zip ALL DEPENDS ${WISEFFT_ZIP})
