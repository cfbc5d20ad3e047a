local text = ""
for i = 1, 30000 do
  text = text .. "ab"
end
result = #text
