local total = 0
for round = 1, 1000 do
  local text = ""
  for i = 1, 3000 do
    text = text .. "ab"
  end
  total = total + #text
end
result = total
