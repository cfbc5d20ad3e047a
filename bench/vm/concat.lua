local pieces = {}
for i = 1, 100000 do
  pieces[i] = "ab"
end
local text = table.concat(pieces)
result = #text
