local acc = 0
local i = 0
repeat
  acc = acc + ((i * 3) ~ 7)
  acc = acc & 0xFFFFFFFF
  i = i + 1
until i >= 10000000
result = acc
