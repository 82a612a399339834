/*
 * Writes the header, the filter table, the token list and then every tensor in one sequential pass
 * through Writer. Writer draws all weights from one seeded generator, so the same seed gives the
 * same file, and any added or moved draw changes everything after it. It also remembers the first
 * failed write, so the code checks for success once, at the end. The shared path is made on top of
 * this, once per process.
 */
#include "support/WhisperTestModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum class Type : int32_t { f32 = 0,
                            f16 = 1,
                            q5_1 = 7 };

// The multilingual base model.
constexpr int32_t vocab = 51865, audioCtx = 1500, state = 512, heads = 8, layers = 6, textCtx = 448, mels = 80;
constexpr int32_t fileTokens = 50257; // the text tokens; whisper adds the special ones itself
// This comes to 2009: the thousands carry the version, the rest the file type.
constexpr int32_t ftypeQ5_1 = 9 + 2 * 1000; // with the quantisation version

// The file is borrowed and must outlive the writer.
class Writer {
public:
    explicit Writer(QFile& file, unsigned seed)
        : m_file(file)
        , m_random(0x9E3779B97F4A7C15ull ^ seed)
    {
    }

    bool ok() const { return m_ok; }
    // After one failed or short write, m_ok stays false and nothing more is written.
    void bytes(const void* data, qint64 size) { m_ok = m_ok && m_file.write(static_cast<const char*>(data), size) == size; }
    void i32(int32_t v) { bytes(&v, 4); }

    // A xorshift step, which would stay at zero forever from a zero state. The constructor's
    // constant has bits above the 32 of the seed, so the state never starts there.
    uint64_t next()
    {
        m_random ^= m_random << 13;
        m_random ^= m_random >> 7;
        m_random ^= m_random << 17;
        return m_random;
    }
    // The remainder runs from 0 to 2000, which gives -0.05 to 0.05.
    float small() { return (static_cast<float>(next() % 2001) - 1000.0f) * 0.00005f; }
    // A half-precision value of magnitude 2^-8 to 2^-5, either sign.
    uint16_t smallHalf()
    {
        // Sign, exponent and fraction come from separate bits of one draw. The exponent field is 7
        // to 10 with a bias of 15, so zero, infinity and NaN cannot occur; r = 0 gives 0x1C00,
        // which is 2^-8.
        const uint64_t r = next();
        return static_cast<uint16_t>(((r & 1) << 15) | ((7 + (r >> 1) % 4) << 10) | ((r >> 8) & 0x3FF));
    }

    // Shapes are in ggml's order, the innermost dimension first. For q5_1 that dimension must be a
    // multiple of 32; a 512 by 512 matrix becomes 8192 blocks, or 196608 bytes.
    void tensor(const std::string& name, std::vector<int32_t> shape, Type type)
    {
        int64_t elements = 1;
        for (int32_t n : shape)
            elements *= n;
        i32(static_cast<int32_t>(shape.size()));
        i32(static_cast<int32_t>(name.size()));
        i32(static_cast<int32_t>(type));
        for (int32_t n : shape)
            i32(n);
        bytes(name.data(), static_cast<qint64>(name.size()));
        std::vector<char> data;
        if (type == Type::f32) {
            data.resize(static_cast<size_t>(elements) * 4);
            for (int64_t i = 0; i < elements; ++i) {
                const float v = small();
                std::memcpy(data.data() + i * 4, &v, 4);
            }
        } else if (type == Type::f16) {
            data.resize(static_cast<size_t>(elements) * 2);
            for (int64_t i = 0; i < elements; ++i) {
                const uint16_t v = smallHalf();
                std::memcpy(data.data() + i * 2, &v, 2);
            }
        } else {
            // Blocks of 32: scale and minimum (half), 32 high bits, 16 bytes of low nibbles.
            data.resize(static_cast<size_t>(elements / 32) * 24);
            // A stored value from 0 to 31 stands for minimum + value * scale, so the weights lie
            // between roughly -0.02 and 0.13 whatever the random bits are.
            for (size_t at = 0; at < data.size(); at += 24) {
                const uint16_t scale = 0x1C00 | (next() & 0xFF); // about 2^-8
                const uint16_t minimum = 0xA400 | (next() & 0xFF); // about -2^-6
                std::memcpy(data.data() + at, &scale, 2);
                std::memcpy(data.data() + at + 2, &minimum, 2);
                for (size_t b = 4; b < 24; b += 8) {
                    const uint64_t r = next();
                    // The 20 bytes after the two halves take draws of 8, 8 and 4 bytes; the
                    // minimum keeps the last one inside its block.
                    std::memcpy(data.data() + at + b, &r, std::min<size_t>(8, 24 - b));
                }
            }
        }
        bytes(data.data(), static_cast<qint64>(data.size()));
    }

    // One transformer block's attention and feed-forward layers under a prefix.
    void block(const std::string& p, const std::string& attention)
    {
        tensor(p + attention + "_ln.weight", { state }, Type::f32);
        tensor(p + attention + "_ln.bias", { state }, Type::f32);
        tensor(p + attention + ".query.weight", { state, state }, Type::q5_1);
        tensor(p + attention + ".query.bias", { state }, Type::f32);
        // The key layer has no bias in whisper's layout, unlike the other three.
        tensor(p + attention + ".key.weight", { state, state }, Type::q5_1);
        tensor(p + attention + ".value.weight", { state, state }, Type::q5_1);
        tensor(p + attention + ".value.bias", { state }, Type::f32);
        tensor(p + attention + ".out.weight", { state, state }, Type::q5_1);
        tensor(p + attention + ".out.bias", { state }, Type::f32);
    }
    void feedForward(const std::string& p)
    {
        tensor(p + "mlp_ln.weight", { state }, Type::f32);
        tensor(p + "mlp_ln.bias", { state }, Type::f32);
        tensor(p + "mlp.0.weight", { state, 4 * state }, Type::q5_1);
        tensor(p + "mlp.0.bias", { 4 * state }, Type::f32);
        tensor(p + "mlp.2.weight", { 4 * state, state }, Type::q5_1);
        tensor(p + "mlp.2.bias", { state }, Type::f32);
    }

private:
    QFile& m_file;
    uint64_t m_random;
    bool m_ok = true;
};

// The blank and some punctuation, which whisper looks up by text, then words.
std::string token(int32_t i)
{
    // These take the ids 0 to 6, so the generated words start at id 7.
    static const char* const fixed[] = { " ", ".", ",", "?", "!", "\u3002", "\uFF0C" };
    constexpr int32_t fixedCount = sizeof(fixed) / sizeof(fixed[0]);
    if (i < fixedCount)
        return fixed[i];
    i -= fixedCount;
    static const char* const syllables[] = { "ka", "to", "mi", "ra", "ne", "su", "lo", "vi" };
    std::string word = " ";
    // The number's base-8 digits, lowest first, choose the syllables, so no two ids share a word.
    // Id 7 becomes 0 and gives " ka", for which the body has to run once; id 15 becomes 8 and
    // gives " kato".
    do {
        word += syllables[i % 8];
        i /= 8;
    } while (i > 0);
    return word;
}

}

bool writeWhisperTestModel(const QString& path, unsigned seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    Writer w(file, seed);
    w.i32(0x67676d6c); // "ggml"
    // The reader takes these by position: the encoder's context, width, heads and layers, then the
    // same four for the decoder.
    for (int32_t v : { vocab, audioCtx, state, heads, layers, textCtx, state, heads, layers, mels, ftypeQ5_1 })
        w.i32(v);
    w.i32(mels);
    w.i32(201);
    // The table's two dimensions precede its 16080 values, which lie between 0 and 0.01998 and are
    // never negative.
    for (int i = 0; i < mels * 201; ++i) {
        const float v = static_cast<float>(w.next() % 1000) * 0.00002f;
        w.bytes(&v, 4);
    }
    w.i32(fileTokens);
    for (int32_t i = 0; i < fileTokens; ++i) {
        const std::string t = token(i);
        w.i32(static_cast<int32_t>(t.size()));
        w.bytes(t.data(), static_cast<qint64>(t.size()));
    }

    w.tensor("encoder.positional_embedding", { state, audioCtx }, Type::f32);
    w.tensor("encoder.conv1.weight", { 3, mels, state }, Type::f16);
    w.tensor("encoder.conv1.bias", { 1, state }, Type::f32);
    w.tensor("encoder.conv2.weight", { 3, state, state }, Type::f16);
    w.tensor("encoder.conv2.bias", { 1, state }, Type::f32);
    w.tensor("encoder.ln_post.weight", { state }, Type::f32);
    w.tensor("encoder.ln_post.bias", { state }, Type::f32);
    for (int i = 0; i < layers; ++i) {
        const std::string p = "encoder.blocks." + std::to_string(i) + ".";
        w.feedForward(p);
        w.block(p, "attn");
    }
    w.tensor("decoder.positional_embedding", { state, textCtx }, Type::f32);
    // This has a row for each of the 51865 ids in the header, more than the token list spells out.
    w.tensor("decoder.token_embedding.weight", { state, vocab }, Type::q5_1);
    w.tensor("decoder.ln.weight", { state }, Type::f32);
    w.tensor("decoder.ln.bias", { state }, Type::f32);
    for (int i = 0; i < layers; ++i) {
        const std::string p = "decoder.blocks." + std::to_string(i) + ".";
        w.feedForward(p);
        w.block(p, "attn");
        // Only decoder blocks have this second attention, which looks at the encoder's output.
        w.block(p, "cross_attn");
    }
    // QFile buffers its writes, so a full disk may show only when the rest is flushed.
    return w.ok() && file.flush();
}

const QString& whisperTestModelPath()
{
    // Declared before the path, whose initialiser uses it. The folder and the model in it last
    // until the process exits.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("ggml-test-base-q5_1.bin"));
        // A failure is kept as an empty path and not tried again, so callers check for that.
        return writeWhisperTestModel(file) ? file : QString();
    }();
    return path;
}
