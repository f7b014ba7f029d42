// The PYTHON sensors' sequencer programs. Both variants share their first 41 and their last 7
// words; the high-speed readout changes a few timing words in between and adds four words,
// one in the third part, two in the fourth and one in the fifth.

#include "sdk/ktr/Ktr_Python_Sequencer.h"

namespace Ktr {

const std::array<uint16_t, 91> kPythonSequencerNormal = {
    // registers 384-415
    51200, 64287, 64287, 64274, 63747, 63490, 159, 8353,
    16595, 16621, 135, 196, 64504, 64296, 4048, 12463,
    32954, 12504, 4271, 244, 32814, 4302, 92, 64498,
    8354, 3871, 12324, 16430, 49216, 12344, 16526, 61643,
    // registers 416-423
    64497, 110, 61662, 16592, 132, 4182, 34, 64067,
    // registers 424-440
    4107, 123, 32865, 61548, 4272, 32965, 4340, 16616,
    49381, 3890, 11, 32960, 64251, 4190, 16555, 61552,
    8346,
    // registers 441-457
    61580, 64510, 8375, 12524, 32937, 61636, 64427, 64000,
    168, 61636, 64099, 64289, 3926, 49220, 32911, 64440,
    3964,
    // registers 458-474
    12407, 8440, 8440, 32900, 16431, 12403, 12482, 49193,
    12336, 64338, 3993, 64339, 3934, 3857, 4276, 177,
    48,
};

const std::array<uint16_t, 95> kPythonSequencerHighSpeed = {
    // registers 384-415
    51200, 64287, 64287, 64274, 63747, 63490, 159, 8353,
    16595, 16621, 135, 196, 64504, 64296, 4048, 12463,
    32954, 12504, 4271, 244, 32814, 4302, 92, 64498,
    8354, 3871, 12324, 16430, 49216, 12344, 16526, 61643,
    // registers 416-423
    64497, 110, 61662, 16592, 132, 4182, 34, 64067,
    // registers 424-441
    4107, 123, 32865, 61548, 4272, 32965, 4116, 16616,
    49381, 3890, 12394, 11, 32960, 64251, 4190, 16555,
    61552, 8346,
    // registers 442-460
    61580, 64510, 8375, 12541, 32937, 61636, 64438, 64427,
    64000, 168, 61636, 64099, 64297, 3926, 33023, 49220,
    32911, 64440, 3964,
    // registers 461-478
    12407, 8440, 8440, 32900, 16490, 16431, 12403, 12482,
    49193, 12336, 64338, 3993, 64339, 3934, 3857, 4276,
    177, 48,
};

const Python_Sequencer_Program& python_sequencer(bool high_speed) {
  static const Python_Sequencer_Program normal{kPythonSequencerNormal.data(),
                                               static_cast<int>(kPythonSequencerNormal.size()),
                                               40, 57, 74};
  static const Python_Sequencer_Program fast{kPythonSequencerHighSpeed.data(),
                                             static_cast<int>(kPythonSequencerHighSpeed.size()),
                                             40, 58, 77};
  return high_speed ? fast : normal;
}

}  // namespace Ktr
