themeitems.thi*36*US,T_BEG,[a],WORD,MALE,[a.wav],N,[]
Torvin\a.wav*4*RIFFLessa\deep\b.dat*4*1 2
