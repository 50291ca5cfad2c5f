# The package for 64-bit Linux hosts (the host's own API names, WISEFFT_HOST_API=1):
# wisefft-<version>-linux-x86_64.tar.gz in the build tree, one folder holding the module,
# its description file, the example script, README.md and LICENSE, ready to be put on the
# host's module path. Made with the build, so that its tests find it.
if(WISEFFT_HOST_API AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # Linux users keep such files in their cache folder: the wisdom file's default name is
  # there (wisdom/default_name.cpp). Every other build keeps the Windows DLL's name.
  set(WISEFFT_WISDOM_IN_CACHE ON)
  target_compile_definitions(wisefft PRIVATE WISEFFT_WISDOM_IN_CACHE)
  # The oldest versions of the C library's calls (module/glibc_floor.cpp says why).
  set(WISEFFT_GLIBC_FLOOR 2.17)
  target_sources(wisefft PRIVATE ${PROJECT_SOURCE_DIR}/module/glibc_floor.cpp)
  foreach(call pthread_create pthread_once pthread_sigmask stat lstat fstat getrandom)
    target_link_options(wisefft PRIVATE -Wl,--wrap=${call})
  endforeach()
  target_link_options(wisefft PRIVATE -Wl,--push-state,--no-as-needed,-l:libpthread.so.0,--pop-state)
  set(WISEFFT_LINUX64_NAME wisefft-${PROJECT_VERSION}-linux-x86_64)
  set(WISEFFT_LINUX64_STAGE ${CMAKE_BINARY_DIR}/package/${WISEFFT_LINUX64_NAME})
  wisefft_package_readme(linux.md WISEFFT_LINUX64_README)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${WISEFFT_LINUX64_NAME}.tar.gz
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${WISEFFT_LINUX64_STAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WISEFFT_LINUX64_STAGE}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:wisefft> ${CMAKE_BINARY_DIR}/wisefft.dlm
            ${PROJECT_SOURCE_DIR}/LICENSE ${WISEFFT_EXAMPLE} ${WISEFFT_LINUX64_STAGE}/
    COMMAND ${CMAKE_COMMAND} -DOUT=${WISEFFT_LINUX64_STAGE}/README.md "-DIN=${WISEFFT_LINUX64_README}"
            -P ${PROJECT_SOURCE_DIR}/cmake/concat.cmake
    # The shipped module without its debugging information; its dynamic symbols stay,
    # and are checked once more.
    COMMAND ${CMAKE_STRIP} --strip-unneeded ${WISEFFT_LINUX64_STAGE}/wisefft.so
    COMMAND ${PROJECT_SOURCE_DIR}/tests/isolation/check-module-symbols
            ${WISEFFT_LINUX64_STAGE}/wisefft.so 1
    COMMAND ${CMAKE_COMMAND} -E tar czf ${CMAKE_BINARY_DIR}/${WISEFFT_LINUX64_NAME}.tar.gz
            ${WISEFFT_LINUX64_NAME}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    DEPENDS wisefft ${CMAKE_BINARY_DIR}/wisefft.dlm ${PROJECT_SOURCE_DIR}/LICENSE ${WISEFFT_EXAMPLE}
            ${WISEFFT_LINUX64_README} ${PROJECT_SOURCE_DIR}/cmake/concat.cmake
    COMMENT "Packing ${WISEFFT_LINUX64_NAME}.tar.gz"
    VERBATIM)
  add_custom_target(package_linux64 ALL DEPENDS ${CMAKE_BINARY_DIR}/${WISEFFT_LINUX64_NAME}.tar.gz)
endif()
