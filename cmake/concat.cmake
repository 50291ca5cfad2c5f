# cmake -DOUT=file "-DIN=a;b;..." -P concat.cmake: OUT becomes the files of IN one after
# another, a blank line between them, without the markers that tie a figure to
# docs/performance.md (<!--perf ...-->), which a package's reader has no use for.
file(WRITE ${OUT} "")
set(separator "")
foreach(part IN LISTS IN)
  file(READ ${part} text)
  string(REGEX REPLACE "<!--perf [^>]*-->" "" text "${text}")
  file(APPEND ${OUT} "${separator}${text}")
  set(separator "\n")
endforeach()
