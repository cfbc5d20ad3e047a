local total = 0
for round = 1, 60 do
  local pieces = {}
  for i = 1, 100000 do
    pieces[i] = "ab"
  end
  local text = table.concat(pieces)
  total = total + #text
end
result = total
