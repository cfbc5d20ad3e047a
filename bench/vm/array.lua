local values = {}
for i = 0, 999999 do
  values[i + 1] = i
end
local sum = 0
for i = 1, 1000000 do
  sum = (sum + values[i]) & 0xFFFFFFFF
end
result = sum
