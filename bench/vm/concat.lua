local text = ""
for i = 1, 100000 do
  text = text .. "ab"
end
result = #text
