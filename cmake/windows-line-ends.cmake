# cmake -DIN=FILE -DOUT=FILE -P windows-line-ends.cmake: OUT is IN with Windows line ends.
file(READ ${IN} text)
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
