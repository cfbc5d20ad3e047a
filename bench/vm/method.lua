local Counter = {}
Counter.__index = Counter
function Counter:add(v)
  self.total = self.total + v
end
local object = setmetatable({ total = 0 }, Counter)
local i = 0
repeat
  object:add(3)
  i = i + 1
until i >= 10000000
result = object.total
