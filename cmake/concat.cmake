# cmake -DOUT=file "-DIN=a;b;..." -P concat.cmake: OUT becomes the files of IN one after
# another, a blank line between them.
file(WRITE ${OUT} "")
set(separator "")
foreach(part IN LISTS IN)
  file(READ ${part} text)
  file(APPEND ${OUT} "${separator}${text}")
  set(separator "\n")
endforeach()
