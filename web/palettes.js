// The window's two palettes (display/screen.cpp), as CSS colours by palette
// index, and how the colour-blind one recolours the pair of warriors: the
// battle reports the classic palette's indices.
export const CLASSIC = [
  '#000000', '#0000cd', '#00cd00', '#00cdcd', '#cd0000', '#cd00cd', '#cdcd00', '#d3d3d3',
  '#bebebe', '#0000ff', '#00ff00', '#00ffff', '#ff0000', '#ff00ff', '#ffff00', '#ffffff',
];
export const COLOUR_BLIND = [
  '#000000', '#0072b2', '#e69f00', '#f0e442', '#cc79a7', '#d55e00', '#56b4e9', '#009e73',
  '#3ba3cd', '#efc159', '#f5ed84', '#dea8c6', '#e49659', '#91cef1', '#59c0a4', '#ffffff',
];
// Pair colours: classic 10 and 12 (dying 11 and 13) are 1 and 2 (8 and 9) there.
const PAIR_IN_COLOUR_BLIND = { 10: 1, 11: 8, 12: 2, 13: 9 };

// The CSS colour of classic palette index for a battle of warriors contenders.
export function paletteColour(index, colourBlind, warriors) {
  if (!colourBlind) return CLASSIC[index] ?? CLASSIC[0];
  const mapped = warriors <= 2 && PAIR_IN_COLOUR_BLIND[index] !== undefined ? PAIR_IN_COLOUR_BLIND[index] : index;
  return COLOUR_BLIND[mapped] ?? COLOUR_BLIND[0];
}
