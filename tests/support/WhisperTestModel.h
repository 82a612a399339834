#pragma once

#include <QString>

// Writes a whisper model file in the real ggml layout with the multilingual
// base model's shapes and quantisation (q5_1) but random weights: it loads and
// costs what the real model costs to run, and recognises nothing. Its tokens
// are short ASCII words. Returns false when the file cannot be written.
bool writeWhisperTestModel(const QString& path, unsigned seed = 1);

// One such model for the whole test process, made on first use.
const QString& whisperTestModelPath();
