#include "Distortion.h"

namespace nebrisk::distortion
{
void process (Mode mode, float* samples, int numSamples, float gain, float crushLevels) noexcept
{
    switch (mode)
    {
        case Mode::hardClip:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = hardClip (samples[i], gain);
            break;

        case Mode::softClip:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = softClip (samples[i], gain);
            break;

        case Mode::bitCrush:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = bitCrush (samples[i], gain, crushLevels);
            break;

        case Mode::foldback:
            for (int i = 0; i < numSamples; ++i)
                samples[i] = foldback (samples[i], gain);
            break;
    }
}
} // namespace nebrisk::distortion
