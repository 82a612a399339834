/*
 * Resamples mono float sound to the target's rate and sample type with libswresample.
 * makeAudioConverter() hands over the context only once it is initialised, so convert() can rely
 * on it. The context keeps resampling state between calls, so one converter belongs to one
 * continuous run of sound.
 */
#include "platform/AudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <climits>
#include <cmath>

namespace {

class SwrAudioConverter final : public AudioConverter {
public:
    SwrAudioConverter(SwrContext* context, SpeechAudioFormat target)
        : m_context(context)
        , m_target(target)
    {
    }
    ~SwrAudioConverter() override { swr_free(&m_context); }

    bool convert(const float* input, int64_t frames, int64_t capacity, SpeechAudioBuffer& output) override
    {
        // Both counts are cast to int below, so larger ones are refused before the output is
        // touched.
        if (frames <= 0 || frames > INT32_MAX || capacity <= 0 || capacity > INT32_MAX)
            return false;
        output.format = m_target;
        const bool isFloat = m_target.sample == SpeechAudioFormat::Sample::float32;
        if (isFloat)
            output.floats.resize(static_cast<size_t>(capacity));
        else
            output.ints.resize(static_cast<size_t>(capacity));
        // Taken after the resize, which can move the data.
        uint8_t* out = isFloat ? reinterpret_cast<uint8_t*>(output.floats.data())
                               : reinterpret_cast<uint8_t*>(output.ints.data());
        const uint8_t* in = reinterpret_cast<const uint8_t*>(input);
        const int converted = swr_convert(m_context, &out, static_cast<int>(capacity), &in, static_cast<int>(frames));
        // With a capacity of 1024 and 160 samples converted, the vector shrinks to 160; an error
        // empties it. Zero samples is still a success, as the resampler may be holding the input.
        const size_t kept = static_cast<size_t>(converted < 0 ? 0 : converted);
        if (isFloat)
            output.floats.resize(kept);
        else
            output.ints.resize(kept);
        return converted >= 0;
    }

private:
    SwrContext* m_context;
    SpeechAudioFormat m_target;
};

}

std::unique_ptr<AudioConverter> makeAudioConverter(double inputRate, SpeechAudioFormat target)
{
    // Rates must be positive whole numbers that fit an int.
    const auto validRate = [](double rate) { return std::isfinite(rate) && rate >= 1 && rate <= 1e6 && rate == std::floor(rate); };
    // Tested before the casts below, which would cut 44100.5 to 44100.
    if (!validRate(inputRate) || !validRate(target.sampleRate))
        return nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* context = nullptr;
    const AVSampleFormat outFormat = target.sample == SpeechAudioFormat::Sample::float32 ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    if (swr_alloc_set_opts2(&context, &mono, outFormat, static_cast<int>(target.sampleRate), &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(inputRate), 0, nullptr)
            < 0
        || swr_init(context) < 0) {
        // After a failed allocation the context is null, which swr_free() accepts.
        swr_free(&context);
        return nullptr;
    }
    return std::make_unique<SwrAudioConverter>(context, target);
}
