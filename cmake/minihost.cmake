# The minihost program: line editing at its prompt through libedit's readline interface,
# where there is one (not on Windows).
if(TARGET minihost AND NOT WIN32)
  find_path(MINIHOST_EDITLINE_INCLUDE editline/readline.h)
  find_library(MINIHOST_EDITLINE_LIBRARY edit)
  if(MINIHOST_EDITLINE_INCLUDE AND MINIHOST_EDITLINE_LIBRARY)
    target_include_directories(minihost PRIVATE ${MINIHOST_EDITLINE_INCLUDE})
    target_link_libraries(minihost PRIVATE ${MINIHOST_EDITLINE_LIBRARY})
    target_compile_definitions(minihost PRIVATE MINIHOST_HAVE_EDITLINE=1)
  else()
    message(STATUS "libedit not found: minihost's prompt has no line editing")
  endif()
endif()
