#include "EditorHost.h"

namespace nebrisk::formats
{
namespace
{
/** JUCE tracks one editor per processor, the active one; a host may show two at once (two LV2
    UIs of one instance), so any further editor is made directly and is this host's alone. */
juce::AudioProcessorEditor* makeEditor (juce::AudioProcessor& p)
{
    return p.getActiveEditor() == nullptr ? p.createEditorIfNeeded() : p.createEditor();
}
} // namespace

EditorHost::EditorHost (juce::AudioProcessor& p, void* parentWindow, std::function<void (int, int)> request,
                        float scale)
    : processor (p)
    , requestSize (std::move (request))
    , hostScale (scale > 0.0f && std::isfinite (scale) ? scale : 1.0f)
    , editor (makeEditor (p))
{
    if (editor == nullptr)
        return;

    editor->setScaleFactor (hostScale);
    const auto bounds = wantedBounds();
    setSize (bounds.getWidth(), bounds.getHeight());
    addAndMakeVisible (*editor);

    setOpaque (true);
    setVisible (false);
    removeFromDesktop();
    addToDesktop (0, parentWindow);
    editor->addComponentListener (this);
    setVisible (true);
    requestHostSize();

    // JUCE moves and resizes its window again on the first paint (when it makes the window's
    // image): painted now, that happens before the host embeds the window, not after.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();
}

EditorHost::~EditorHost()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    removeFromDesktop();
}

juce::Rectangle<int> EditorHost::wantedBounds() const
{
    return editor != nullptr ? getLocalArea (editor.get(), editor->getLocalBounds()) : juce::Rectangle<int>();
}

void EditorHost::setHostScale (float scale)
{
    if (editor == nullptr || !(scale > 0.0f) || !std::isfinite (scale) || scale == hostScale)
        return;

    hostScale = scale;
    editor->setScaleFactor (hostScale);
    requestHostSize();
}

void EditorHost::hostResized (int width, int height)
{
    const juce::ScopedValueSetter<bool> scope (resizingFromHost, true);
    setSize (width, height);
}

void EditorHost::requestHostSize()
{
    const auto bounds = wantedBounds();

    if (requestSize)
        requestSize (bounds.getWidth(), bounds.getHeight());

    setSize (bounds.getWidth(), bounds.getHeight());
    repaint();
}

void EditorHost::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && !resizingFromHost)
        requestHostSize();
}

void EditorHost::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
}
} // namespace nebrisk::formats
