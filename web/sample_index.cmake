# Copies the sample warriors beside the page and lists them in
# warriors/index.json, which the page reads to offer them.
# cmake -DSOURCE=<warriors folder> -DSITE=<page folder> -P sample_index.cmake
file(GLOB samples RELATIVE ${SOURCE} ${SOURCE}/*.red)
list(SORT samples)
set(names "")
foreach(sample ${samples})
  configure_file(${SOURCE}/${sample} ${SITE}/warriors/${sample} COPYONLY)
  list(APPEND names "\"${sample}\"")
endforeach()
list(JOIN names ", " joined)
file(WRITE ${SITE}/warriors/index.json.new "[${joined}]\n")
file(COPY_FILE ${SITE}/warriors/index.json.new ${SITE}/warriors/index.json ONLY_IF_DIFFERENT)
file(REMOVE ${SITE}/warriors/index.json.new)
