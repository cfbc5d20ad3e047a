local x = 0.0
local y = 0.0
local i = 0
repeat
  x = x * 0.999 + y
  y = y * 0.5 + 1.25
  i = i + 1
until i >= 30000000
result = x
