// The whole-frame conversions that pair a placement with a fill: two passes over the frame
// on the calling thread, nothing allocated. The fill is handed the phase of the buffer's
// first row, which the row order and the mirroring may have moved away from the sensor's.

#include "sdk/brevant/pipeline/kernels/Brcam_Kernels.h"

namespace {

using Fill = void (*)(uint8_t* dst, uint32_t width, uint32_t height, bool first_row_blue,
                      bool first_pixel_green);

// Fills the placed buffer. Its first row holds the last sensor row when the rows run
// bottom-up, and its first pixel the last column when mirrored: the phase moves by the
// parity of that row and that column. For the even sizes of the demosaics this flips both
// bits for a bottom-up buffer and the green bit for a mirrored one; replicate frames of any
// size keep each sample's channel where the fill looks for it.
void fill_placed(Fill fill, uint8_t* dst, uint32_t width, uint32_t height,
                 bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down) {
  // The row at the top of a bottom-up buffer is sensor row height - 1, and only its parity matters
  // because the colour pattern repeats every two rows. Height 480 gives row 479, odd, so the phase
  // moves; height 3 gives row 2, even, so it stays. The subtraction is unsigned: a height of 0
  // wraps to an odd number and counts as an even size.
  const bool row_moved = !top_down && (height - 1) % 2 == 1;
  // The same test along the row: mirroring brings sensor column width - 1 to the front. Width 640
  // gives column 639 and a move, width 5 gives column 4 and none. Without mirroring column 0 stays
  // first, whatever the width.
  const bool column_moved = mirror && (width - 1) % 2 == 1;
  // On bools != is an exclusive or. The row colour depends on the row alone, while the greens lie
  // on a checkerboard, so one step in either direction flips the green bit and a step in both
  // cancels out. Take 640 x 480 with phase false, false, a red sample in the corner. Bottom-up,
  // the buffer begins with the green of a blue row: true, true. Mirrored as well, it begins with
  // the blue sample of that row: true, false.
  fill(dst, width, height, first_row_blue != row_moved,
       first_pixel_green != (row_moved != column_moved));
}

// Place takes its type from the function named, so its arguments are checked by the call in the
// body, while F has to match Fill. Both see the buffer as plain bytes, so a placement and a fill
// of different pixel sizes would still compile: each pairing further down must name the same
// output depth twice.
template <auto Place, Fill F>
void replicate8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height, bool mirror,
                bool top_down, bool two_field, const uint8_t* lut) {
  // The placement has to come first. It alone is given the source, and the fill works from the
  // samples it leaves in dst. The two false values stand in the phase slots ahead of mirror; their
  // neighbours are bools too, so arguments in the wrong order would compile without a word.
  Place(dst, src, width, height, false, false, mirror, top_down, two_field, lut);
  // This must be the same phase pair the placement was given, because fill_placed corrects for the
  // reordering and nothing else. A mirrored bottom-up 5 x 3 frame starts with the sample of row 2,
  // column 4, the parities of the corner, and keeps false, false; a 6 x 4 one starts with row 3,
  // column 5 and becomes true, false.
  fill_placed(F, dst, width, height, false, false, mirror, top_down);
}

// Apart from replicate8 because the 16-bit placements take one more argument, swap, and a table of
// 16-bit entries.
template <auto Place, Fill F>
void replicate16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                 bool mirror, bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  // swap and the table end here: the fill has no parameter for either, so it sees samples that
  // have already been through the placement.
  Place(dst, src, width, height, false, false, mirror, top_down, two_field, swap, lut);
  fill_placed(F, dst, width, height, false, false, mirror, top_down);
}

// The counterpart of replicate8 for sources with a real colour pattern: the phase comes from the
// caller and goes to both passes.
template <auto Place, Fill F>
void demosaic8(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
               bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
               bool two_field, const uint8_t* lut) {
  // The placement gets the sensor's phase as it is, with mirror and top_down beside it. Only the
  // fill is given the phase of the buffer, so the bits must not be corrected before this call.
  Place(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
        two_field, lut);
  // With phase true, true and an even height, the last sensor row is a red row that starts with
  // red. A bottom-up buffer that is not mirrored is therefore filled with false, false.
  fill_placed(F, dst, width, height, first_row_blue, first_pixel_green, mirror, top_down);
}

// Joins the caller's phase of demosaic8 with the swap flag and 16-bit table of replicate16. A
// change to the order of the two passes or to the phase handling has to be made in all four
// templates.
template <auto Place, Fill F>
void demosaic16(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                bool two_field, bool swap, const uint16_t* lut) {
  // two_field goes no further than this call. The fill is told only width and height, so it treats
  // the buffer as one full frame whether or not the source came as two fields.
  Place(dst, src, width, height, first_row_blue, first_pixel_green, mirror, top_down,
        two_field, swap, lut);
  // With phase false, true and an even width, a top-down mirrored buffer starts with the red
  // sample that ended the first sensor row. Only the green bit changes, and the fill gets false,
  // false.
  fill_placed(F, dst, width, height, first_row_blue, first_pixel_green, mirror, top_down);
}

}  // namespace

// Replicate: demosaic method 0 and monochrome sources.
void BrcamDirectReplicate8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                               bool mirror, bool top_down, bool two_field, const uint8_t* lut) {
  // No phase is passed on, since the replicate entry points have none in their signatures;
  // replicate8 supplies the fixed pair to both passes.
  replicate8<BrcamPlace8To24, BrcamFillReplicate24>(dst, src, width, height, mirror, top_down,
                                                    two_field, lut);
}
void BrcamDirectReplicate8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                               bool mirror, bool top_down, bool two_field, const uint8_t* lut) {
  replicate8<BrcamPlace8To32, BrcamFillReplicate32>(dst, src, width, height, mirror, top_down,
                                                    two_field, lut);
}
void BrcamDirectReplicate16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                                bool mirror, bool top_down, bool two_field, bool swap,
                                const uint16_t* lut) {
  // The output depth does not choose the template, the source does: a 16-bit source goes through
  // replicate16 even for 24-bit output, because its placement needs swap and the wider table.
  replicate16<BrcamPlace16To24, BrcamFillReplicate24>(dst, src, width, height, mirror, top_down,
                                                      two_field, swap, lut);
}
void BrcamDirectReplicate16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                                bool mirror, bool top_down, bool two_field, bool swap,
                                const uint16_t* lut) {
  replicate16<BrcamPlace16To32, BrcamFillReplicate32>(dst, src, width, height, mirror, top_down,
                                                      two_field, swap, lut);
}
void BrcamDirectReplicate16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                                bool mirror, bool top_down, bool two_field, bool swap,
                                const uint16_t* lut) {
  // The 48-bit output exists for 16-bit sources only; the 8-bit and packed 12-bit groups stop at
  // 32 bits.
  replicate16<BrcamPlace16To48, BrcamFillReplicate48>(dst, src, width, height, mirror, top_down,
                                                      two_field, swap, lut);
}
void BrcamDirectReplicatePacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                      uint32_t height, bool mirror, bool top_down, bool two_field,
                                      const uint8_t* lut) {
  // Packed 12-bit sources share replicate8 with the 8-bit ones: their placement has the same
  // parameters, with an 8-bit table and no swap. What differs in unpacking lies wholly in the
  // placement, and the fill is the one used for 8-bit sources.
  replicate8<BrcamPlacePacked12To24, BrcamFillReplicate24>(dst, src, width, height, mirror,
                                                           top_down, two_field, lut);
}
void BrcamDirectReplicatePacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                      uint32_t height, bool mirror, bool top_down, bool two_field,
                                      const uint8_t* lut) {
  replicate8<BrcamPlacePacked12To32, BrcamFillReplicate32>(dst, src, width, height, mirror,
                                                           top_down, two_field, lut);
}

// Nearest neighbour (method 1).
void BrcamDirectNearest8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, const uint8_t* lut) {
  // The placement is the one the replicate conversion of this format uses; only the fill and the
  // origin of the phase differ. A change to a placement therefore reaches every method that names
  // it.
  demosaic8<BrcamPlace8To24, BrcamFillNearest24>(dst, src, width, height, first_row_blue,
                                                 first_pixel_green, mirror, top_down, two_field,
                                                 lut);
}
void BrcamDirectNearest8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, const uint8_t* lut) {
  demosaic8<BrcamPlace8To32, BrcamFillNearest32>(dst, src, width, height, first_row_blue,
                                                 first_pixel_green, mirror, top_down, two_field,
                                                 lut);
}
void BrcamDirectNearest16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  // The fill is the same function as for 8-bit sources, as the samples in dst are already at the
  // output depth when it runs.
  demosaic16<BrcamPlace16To24, BrcamFillNearest24>(dst, src, width, height, first_row_blue,
                                                   first_pixel_green, mirror, top_down, two_field,
                                                   swap, lut);
}
void BrcamDirectNearest16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  demosaic16<BrcamPlace16To32, BrcamFillNearest32>(dst, src, width, height, first_row_blue,
                                                   first_pixel_green, mirror, top_down, two_field,
                                                   swap, lut);
}
void BrcamDirectNearest16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                              bool first_row_blue, bool first_pixel_green, bool mirror,
                              bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  // first_row_blue and first_pixel_green describe the sensor's first row and pixel, not the
  // buffer's. A caller that allowed for mirror or top_down itself would have the phase moved
  // twice.
  demosaic16<BrcamPlace16To48, BrcamFillNearest48>(dst, src, width, height, first_row_blue,
                                                   first_pixel_green, mirror, top_down, two_field,
                                                   swap, lut);
}
void BrcamDirectNearestPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                    uint32_t height, bool first_row_blue, bool first_pixel_green,
                                    bool mirror, bool top_down, bool two_field,
                                    const uint8_t* lut) {
  // Goes through demosaic8, not demosaic16, for the reason given at the packed replicate
  // conversions: the table has 8-bit entries and there is no swap to pass.
  demosaic8<BrcamPlacePacked12To24, BrcamFillNearest24>(dst, src, width, height, first_row_blue,
                                                        first_pixel_green, mirror, top_down,
                                                        two_field, lut);
}
void BrcamDirectNearestPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                    uint32_t height, bool first_row_blue, bool first_pixel_green,
                                    bool mirror, bool top_down, bool two_field,
                                    const uint8_t* lut) {
  demosaic8<BrcamPlacePacked12To32, BrcamFillNearest32>(dst, src, width, height, first_row_blue,
                                                        first_pixel_green, mirror, top_down,
                                                        two_field, lut);
}

// Edge-sensing (method 2).
void BrcamDirectEdgeSensing8To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                 uint32_t height, bool first_row_blue, bool first_pixel_green,
                                 bool mirror, bool top_down, bool two_field, const uint8_t* lut) {
  // The fill runs on the frame as already mirrored and ordered by the placement, so its neighbours
  // are those of the buffer. The corrected phase is what tells it which channel each of them
  // holds.
  demosaic8<BrcamPlace8To24, BrcamFillEdgeSensing24>(dst, src, width, height, first_row_blue,
                                                     first_pixel_green, mirror, top_down,
                                                     two_field, lut);
}
void BrcamDirectEdgeSensing8To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                 uint32_t height, bool first_row_blue, bool first_pixel_green,
                                 bool mirror, bool top_down, bool two_field, const uint8_t* lut) {
  demosaic8<BrcamPlace8To32, BrcamFillEdgeSensing32>(dst, src, width, height, first_row_blue,
                                                     first_pixel_green, mirror, top_down,
                                                     two_field, lut);
}
void BrcamDirectEdgeSensing16To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut) {
  // Same placement as the nearest-neighbour conversion to this depth, so the two methods start
  // from identical samples in dst.
  demosaic16<BrcamPlace16To24, BrcamFillEdgeSensing24>(dst, src, width, height, first_row_blue,
                                                       first_pixel_green, mirror, top_down,
                                                       two_field, swap, lut);
}
void BrcamDirectEdgeSensing16To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut) {
  demosaic16<BrcamPlace16To32, BrcamFillEdgeSensing32>(dst, src, width, height, first_row_blue,
                                                       first_pixel_green, mirror, top_down,
                                                       two_field, swap, lut);
}
void BrcamDirectEdgeSensing16To48(uint8_t* dst, const uint8_t* src, uint32_t width,
                                  uint32_t height, bool first_row_blue, bool first_pixel_green,
                                  bool mirror, bool top_down, bool two_field, bool swap,
                                  const uint16_t* lut) {
  // The fill for this depth is handed dst as a byte pointer like the others, which is what lets a
  // single Fill type serve all three output depths.
  demosaic16<BrcamPlace16To48, BrcamFillEdgeSensing48>(dst, src, width, height, first_row_blue,
                                                       first_pixel_green, mirror, top_down,
                                                       two_field, swap, lut);
}
void BrcamDirectEdgeSensingPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                        uint32_t height, bool first_row_blue,
                                        bool first_pixel_green, bool mirror, bool top_down,
                                        bool two_field, const uint8_t* lut) {
  // Place and F are fixed at compile time, so the choice among methods and formats is made by
  // whoever picks the entry point, and none of it is tested per frame here.
  demosaic8<BrcamPlacePacked12To24, BrcamFillEdgeSensing24>(dst, src, width, height,
                                                            first_row_blue, first_pixel_green,
                                                            mirror, top_down, two_field, lut);
}
void BrcamDirectEdgeSensingPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                        uint32_t height, bool first_row_blue,
                                        bool first_pixel_green, bool mirror, bool top_down,
                                        bool two_field, const uint8_t* lut) {
  demosaic8<BrcamPlacePacked12To32, BrcamFillEdgeSensing32>(dst, src, width, height,
                                                            first_row_blue, first_pixel_green,
                                                            mirror, top_down, two_field, lut);
}

// 2 x 2 window (method 8).
void BrcamDirectWindow8To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut) {
  // The window fill takes the same phase bits as the other methods; a bottom-up buffer of even
  // height reaches it with both bits flipped, a mirrored one of even width with the green bit
  // flipped.
  demosaic8<BrcamPlace8To24, BrcamFillWindow24>(dst, src, width, height, first_row_blue,
                                                first_pixel_green, mirror, top_down, two_field,
                                                lut);
}
void BrcamDirectWindow8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                            bool first_row_blue, bool first_pixel_green, bool mirror,
                            bool top_down, bool two_field, const uint8_t* lut) {
  demosaic8<BrcamPlace8To32, BrcamFillWindow32>(dst, src, width, height, first_row_blue,
                                                first_pixel_green, mirror, top_down, two_field,
                                                lut);
}
void BrcamDirectWindow16To24(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  // swap sits between two_field and the table in every 16-bit call. It is a bool beside other
  // bools, so its position is worth checking when a pairing is added.
  demosaic16<BrcamPlace16To24, BrcamFillWindow24>(dst, src, width, height, first_row_blue,
                                                  first_pixel_green, mirror, top_down, two_field,
                                                  swap, lut);
}
void BrcamDirectWindow16To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  demosaic16<BrcamPlace16To32, BrcamFillWindow32>(dst, src, width, height, first_row_blue,
                                                  first_pixel_green, mirror, top_down, two_field,
                                                  swap, lut);
}
void BrcamDirectWindow16To48(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                             bool first_row_blue, bool first_pixel_green, bool mirror,
                             bool top_down, bool two_field, bool swap, const uint16_t* lut) {
  demosaic16<BrcamPlace16To48, BrcamFillWindow48>(dst, src, width, height, first_row_blue,
                                                  first_pixel_green, mirror, top_down, two_field,
                                                  swap, lut);
}
void BrcamDirectWindowPacked12To24(uint8_t* dst, const uint8_t* src, uint32_t width,
                                   uint32_t height, bool first_row_blue, bool first_pixel_green,
                                   bool mirror, bool top_down, bool two_field,
                                   const uint8_t* lut) {
  // To add another method for this source, keep the placement and name a fill of the same output
  // depth with the Fill signature; the phase handling then comes with demosaic8.
  demosaic8<BrcamPlacePacked12To24, BrcamFillWindow24>(dst, src, width, height, first_row_blue,
                                                       first_pixel_green, mirror, top_down,
                                                       two_field, lut);
}
void BrcamDirectWindowPacked12To32(uint8_t* dst, const uint8_t* src, uint32_t width,
                                   uint32_t height, bool first_row_blue, bool first_pixel_green,
                                   bool mirror, bool top_down, bool two_field,
                                   const uint8_t* lut) {
  demosaic8<BrcamPlacePacked12To32, BrcamFillWindow32>(dst, src, width, height, first_row_blue,
                                                       first_pixel_green, mirror, top_down,
                                                       two_field, lut);
}

// Four planes (method 9): the greens of red rows and of blue rows apart.
void BrcamDirectQuad8To32(uint8_t* dst, const uint8_t* src, uint32_t width, uint32_t height,
                          bool first_row_blue, bool first_pixel_green, bool mirror, bool top_down,
                          bool two_field, const uint8_t* lut) {
  // This pairing has a placement of its own instead of BrcamPlace8To32, because the two kinds of
  // green go to different planes, and the two functions have to be used together. The row bit
  // carries more weight here: it also tells which of the two greens a green sample is. From phase
  // false, false, a bottom-up buffer of even height starts with a green of a blue row, which the
  // fill learns from true, true.
  demosaic8<BrcamPlaceQuad8To32, BrcamFillQuadBilinear32>(dst, src, width, height, first_row_blue,
                                                          first_pixel_green, mirror, top_down,
                                                          two_field, lut);
}
