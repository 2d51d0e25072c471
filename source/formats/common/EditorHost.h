#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The processor's editor inside a host's window (an X11 parent on Linux), for a format wrapper.

    Sizes the embedding to the editor, multiplies the host's scale factor in once
    (`setHostScale`), passes the editor's own size changes (its scale menu) to the host through
    `requestSize`, and on destruction tells the processor before the editor goes, then leaves
    the host's window. Each EditorHost has an editor of its own: several may show one processor. Create and destroy it on JUCE's message thread, with a
    HostDrivenMessageLoop alive around it while the host drives the loop. */
namespace nebrisk::formats
{
class EditorHost : private juce::Component, private juce::ComponentListener
{
public:
    EditorHost (juce::AudioProcessor&, void* parentWindow, std::function<void (int, int)> requestSize, float hostScale);
    ~EditorHost() override;

    bool hasEditor() const noexcept { return editor != nullptr; }

    /** The embedding's native window (an X11 Window on Linux). */
    void* nativeWindow() const { return getWindowHandle(); }

    void setHostScale (float scale);

    /** The host resized its window: the embedding follows, the editor keeps its own size. */
    void hostResized (int width, int height);

    /** The size the editor wants, in the host's pixels. */
    juce::Rectangle<int> wantedBounds() const;

private:
    juce::AudioProcessor& processor;
    std::function<void (int, int)> requestSize;
    float hostScale = 1.0f;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool resizingFromHost = false;

    void requestHostSize();
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void paint (juce::Graphics&) override;
};
} // namespace nebrisk::formats
