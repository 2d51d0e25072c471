#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>

/** Paints a component with its children onto an opaque background, as it would appear on screen. */
inline juce::Image renderComponent (juce::Component& c, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    c.paintEntireComponent (g, false);
    return image;
}

/** Runs a drawing function on an image pre-filled with a background colour. */
template <typename DrawFn>
juce::Image renderWith (int width, int height, juce::Colour background, DrawFn&& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

/** Writes a render into the build folder for a reviewer to look at; never compared. */
inline void saveRender (const juce::Image& image, const juce::String& name)
{
#ifdef NEBRISK_RENDER_DIR
    const juce::File dir (NEBRISK_RENDER_DIR);
    dir.createDirectory();
    auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
#else
    juce::ignoreUnused (image, name);
#endif
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()));
}

/** Colour drawn over an opaque background, as the renderer composites it. */
inline juce::Colour over (juce::Colour background, juce::Colour drawn)
{
    return background.overlaidWith (drawn);
}

inline ::testing::AssertionResult pixelNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                             int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    if (channelDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (false)
                                         << ", expected " << expected.toDisplayString (false) << " within "
                                         << tolerance;
}

/** Brightest value of one channel-combining measure over a rectangle of pixels. */
template <typename Measure>
float maxOver (const juce::Image& image, juce::Rectangle<int> area, Measure&& measure)
{
    area = area.getIntersection (image.getBounds());
    float best = 0.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            best = juce::jmax (best, (float) measure (image.getPixelAt (x, y)));
    return best;
}

inline float maxBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    return maxOver (image, area, [] (juce::Colour c) { return c.getPerceivedBrightness(); });
}

/** Shows a component in a window of its own, so the real mouse dispatch can reach it. */
class ScopedDesktopWindow
{
public:
    explicit ScopedDesktopWindow (juce::Component& c)
        : component (c)
    {
        ignoreXErrors();
        component.setVisible (true);
        component.addToDesktop (0);
    }

    ~ScopedDesktopWindow() { component.removeFromDesktop(); }

    juce::ComponentPeer& peer() const { return *component.getPeer(); }

private:
    /** A JUCE app installs an X error handler that ignores errors; a test binary is no JUCE app, so
        Xlib's default would end the process on the window-manager hints JUCE sets under a bare Xvfb. */
    static void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        static const bool installed = []
        {
            if (auto* lib = dlopen ("libX11.so.6", RTLD_LAZY))
                if (auto* set = reinterpret_cast<SetHandler> (dlsym (lib, "XSetErrorHandler")))
                    set ([] (void*, void*) { return 0; });
            return true;
        }();
        juce::ignoreUnused (installed);
    }

    juce::Component& component;
    JUCE_DECLARE_NON_COPYABLE (ScopedDesktopWindow)
};

/** Drives a window's peer with mouse events, as the platform layer does: JUCE then finds the
    component under the pointer, honouring every component's click interception. */
class MouseDriver
{
public:
    explicit MouseDriver (juce::ComponentPeer& p, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
        : peer (p)
        , buttonMods (button)
    {
    }

    void move (juce::Point<int> pos) { send (pos, {}); }
    void down (juce::Point<int> pos)
    {
        move (pos);
        send (pos, buttonMods);
    }
    void drag (juce::Point<int> pos) { send (pos, buttonMods); }
    void up (juce::Point<int> pos) { send (pos, {}); }
    void click (juce::Point<int> pos)
    {
        down (pos);
        up (pos);
    }

private:
    void send (juce::Point<int> pos, juce::ModifierKeys mods)
    {
        // One clock for all drivers, far ahead of the last event, so no two presses make a double click.
        static juce::int64 time = juce::Time::currentTimeMillis();
        time += 1000;
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure, 0.0f, time);
    }

    juce::ComponentPeer& peer;
    juce::ModifierKeys buttonMods;
};
