local max = math.max
local acc = 0
local i = 0
repeat
  acc = max(i, acc)
  i = i + 1
until i >= 10000000
result = acc
