local acc = 0
local i = 0
repeat
  acc = (acc + i * 3 - 7) % 4294967296
  i = i + 1
until i >= 64000000
result = acc
