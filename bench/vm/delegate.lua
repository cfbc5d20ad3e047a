local function twice(v)
  return v * 2
end
local handlers = { twice }
local acc = 0
local i = 0
repeat
  for k = 1, #handlers do
    acc = handlers[k](i)
  end
  i = i + 1
until i >= 10000000
result = acc
