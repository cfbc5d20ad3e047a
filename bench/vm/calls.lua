local function add3(a, b, c)
  return a + b + c
end
local acc = 0
for i = 0, 9999999 do
  acc = add3(i, 1, 2)
end
result = acc
