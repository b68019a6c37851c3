#integrity-follows*1*1minpairs.mnp*24*US,[l],MALE,[a],[b],2,1
Torvin\a.wav*4*RIFF#integrity*66*2 b6b659e497666f0b8db2397f0fa1eaceb4b3d8dc164502799cd6b66ec651f5ce