local values = {}
for i = 0, 11999999 do
  values[i + 1] = i
end
local sum = 0
for i = 1, 12000000 do
  sum = (sum + values[i]) % 4294967296
end
result = sum
