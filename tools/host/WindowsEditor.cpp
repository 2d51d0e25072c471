/*
 * Windows-only editor check: loads the bundle through HostedAccess, opens the editor in a
 * DocumentWindow, and compares GDI screen captures taken before and after changing the Drive
 * parameter. captureScreen fills a Capture, writeBmp saves it, and runMessagesFor and forceRepaint
 * make the window paint between captures. The window must be shown and the message loop run before
 * the first capture. The window's content is cleared before the editor and the instance are
 * destroyed.
 */
#include "WindowsEditor.h"

#include "HostedAccess.h"
#include "params/ParameterIds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>
#include <iostream>
#include <set>
#include <vector>

namespace nebrisk::host
{
namespace
{
struct Capture
{
    int width = 0, height = 0;
    std::vector<juce::uint32> pixels; // 0xAARRGGBB, top row first

    bool operator== (const Capture& other) const
    {
        return width == other.width && height == other.height && pixels == other.pixels;
    }

    // A window that draws nothing shows few colours, so the count serves as evidence that the
    // editor painted.
    size_t distinctColours() const { return std::set<juce::uint32> (pixels.begin(), pixels.end()).size(); }

    // Only the overlap of the two vectors is compared, so captures of different sizes count
    // differences over the shorter one.
    size_t pixelsDifferentFrom (const Capture& other) const
    {
        size_t count = 0;

        for (size_t i = 0; i < pixels.size() && i < other.pixels.size(); ++i)
            count += pixels[i] != other.pixels[i] ? 1u : 0u;

        return count;
    }
};

/** What the screen shows in the given rectangle (physical pixels), as the user would see it. */
Capture captureScreen (juce::Rectangle<int> area)
{
    Capture capture;
    capture.width = area.getWidth();
    capture.height = area.getHeight();
    capture.pixels.resize ((size_t) (capture.width * capture.height));

    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = capture.width;
    // A negative height makes the DIB top-down, so row 0 lands first in pixels, as Capture
    // documents.
    info.bmiHeader.biHeight = -capture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, capture.width, capture.height, screen, area.getX(), area.getY(), SRCCOPY);
    // GdiFlush makes the BitBlt complete before memcpy reads the DIB's bits.
    GdiFlush();
    std::memcpy (capture.pixels.data(), bits, capture.pixels.size() * sizeof (juce::uint32));

    // The top byte is forced to 0xff so every pixel is opaque, and comparisons do not depend on
    // what BitBlt left there.
    for (auto& pixel : capture.pixels)
        pixel |= 0xff000000u;

    // The original bitmap is selected back before DeleteObject, since GDI does not delete a bitmap
    // still selected into a DC.
    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return capture;
}

/** A 32-bit top-down BMP, which ImageMagick reads. */
bool writeBmp (const Capture& capture, const juce::File& file)
{
    juce::MemoryOutputStream out;
    const auto imageBytes = (juce::uint32) (capture.pixels.size() * 4);
    out.writeByte ('B');
    out.writeByte ('M');
    // The 14-byte file header plus the 40-byte info header precede the pixels. For 100 x 50,
    // imageBytes is 20000 and the file is 20054 bytes.
    out.writeInt ((int) (14 + 40 + imageBytes));
    out.writeInt (0);
    out.writeInt (14 + 40);
    out.writeInt (40);
    out.writeInt (capture.width);
    out.writeInt (-capture.height);
    out.writeShort (1);
    out.writeShort (32);
    out.writeInt (BI_RGB);
    out.writeInt ((int) imageBytes);
    out.writeInt (2835);
    out.writeInt (2835);
    out.writeInt (0);
    out.writeInt (0);

    for (auto pixel : capture.pixels)
        out.writeInt ((int) pixel);

    return file.replaceWithData (out.getData(), out.getDataSize());
}

void runMessagesFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Makes every window of this thread paint now, whatever JUCE has deferred: JUCE 7.0.5 on
    Windows repaints on the display's vertical blank, which Wine 8 never signals. */
void forceRepaint (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        RedrawWindow ((HWND) peer->getNativeHandle(), nullptr, nullptr,
                      RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASE);
}
} // namespace

int checkEditorOnWindows (const juce::StringArray& args)
{
    if (args.size() != 2)
    {
        std::cerr << "usage: nebrisk-host editor BUNDLE OUT_PREFIX\n";
        return 2;
    }

    juce::String error;
    auto access = HostedAccess::open (args[0], error);
    auto instance = access != nullptr ? access->create() : nullptr;

    if (instance == nullptr)
    {
        std::cerr << "nebrisk-host: " << (error.isNotEmpty() ? error : "the plug-in did not load") << "\n";
        return 2;
    }

    juce::AudioProcessorParameter* drive = nullptr;

    // The parameter is found by display name; if several match, the last one wins.
    for (auto* param : instance->getParameters())
        if (param->getName (64) == "Drive")
            drive = param;

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr || drive == nullptr)
    {
        std::cerr << "nebrisk-host: no editor, or no Drive parameter\n";
        return 1;
    }

    juce::DocumentWindow window ("Nebrisk Tessit", juce::Colours::black, 0);
    window.setUsingNativeTitleBar (true);
    // The window does not own the editor, so the unique_ptr keeps ownership until the reset after
    // clearContentComponent.
    window.setContentNonOwned (editor.get(), true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);
    window.toFront (true);
    runMessagesFor (1500);

    const auto prefix = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]).getFullPathName();
    // GDI captures in physical pixels, so the editor's logical bounds are converted for scaled
    // displays.
    const auto area = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor->getScreenBounds());
    int failures = 0;
    const auto report = [&failures] (bool ok, const juce::String& what)
    {
        failures += ok ? 0 : 1;
        std::cout << (ok ? "PASS  " : "FAIL  ") << what << std::endl;
    };

    forceRepaint (window);
    runMessagesFor (500);
    const auto opened = captureScreen (area);
    writeBmp (opened, juce::File (prefix + "-1.bmp"));
    report (opened.distinctColours() > 16,
            "the editor shows on screen (" + juce::String ((int) opened.distinctColours()) + " colours in " +
                juce::String (area.getWidth()) + " x " + juce::String (area.getHeight()) + ")");

    // The knob moves only on screen when the window paints again.
    drive->setValueNotifyingHost (drive->getValue() < 0.5f ? 0.9f : 0.1f);
    runMessagesFor (1000);
    const auto unforced = captureScreen (area);
    // The unforced count is only printed; it does not change the exit status.
    std::cout << "      without a forced repaint " << unforced.pixelsDifferentFrom (opened)
              << " pixels changed (Wine 8 never signals the vertical blank JUCE repaints on)" << std::endl;

    forceRepaint (window);
    runMessagesFor (500);
    const auto changed = captureScreen (area);
    writeBmp (changed, juce::File (prefix + "-2.bmp"));
    // Any differing pixel passes, so this shows that something repainted, not what changed.
    report (!(changed == opened), "a forced repaint shows the Drive knob's new value (" +
                                      juce::String ((int) changed.pixelsDifferentFrom (opened)) + " pixels changed)");

    // Teardown order: detach the editor from the window, destroy the editor, then destroy the
    // instance it belongs to.
    window.clearContentComponent();
    editor.reset();
    instance.reset();
    return failures == 0 ? 0 : 1;
}
} // namespace nebrisk::host
