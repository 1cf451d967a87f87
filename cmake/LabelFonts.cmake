# The label fonts the built-in styles name, as the glyph source looks for
# them ("<face>.ttf"), each standing for a free Debian font (fonts-dejavu-core,
# fonts-noto-core): "<file>=<Debian font>". The install links them into the
# resource folder's fonts/; the tools and tests into a run's folder
# (tools/support/FontFolder.h).
set(VELMARA_LABEL_FONTS
  "Arial.ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "Arial-Bold.ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
  "DroidSansPro.ttf=/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"
)
