// The LV2 plug-in's X11 UI: our editor in the host's window, its parameters tied to the host's
// control ports in both directions.
#include "Lv2Features.h"
#include "Lv2Instance.h"
#include "formats/common/EditorHost.h"
#include "formats/common/JuceRuntime.h"

#include <lv2/atom/atom.h>
#include <lv2/instance-access/instance-access.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace
{
using nebrisk::lv2::featureData;
using nebrisk::lv2::Lv2Instance;
namespace formats = nebrisk::formats;
namespace params = nebrisk::params;

/** Editor edits go out through write_function (with touch around gestures where the host offers
    it), from the idle call on the host's UI thread; a change the host sent (port_event, or the
    audio thread applying a port) is shown without being sent back. */
class Lv2Ui : private juce::AudioProcessorParameter::Listener
{
public:
    Lv2Ui (Lv2Instance& p, LV2UI_Write_Function write, LV2UI_Controller c, void* parent,
           const LV2UI_Resize* resizeFeature, const LV2UI_Touch* touchFeature, float scale)
        : instance (p)
        , writeFunction (write)
        , controller (c)
        , resize (resizeFeature)
        , touch (touchFeature)
    {
        for (auto& value : lastWritten)
            value = std::numeric_limits<float>::quiet_NaN();

        host = std::make_unique<formats::EditorHost> (
            instance.getProcessor(), parent,
            [this] (int w, int h)
            {
                if (resize != nullptr && resize->ui_resize != nullptr)
                    resize->ui_resize (resize->handle, w, h);
            },
            scale);

        // The first idle call tells the host every value the plug-in runs: after a state without
        // port values (JUCE's client saved those) the host's controls show it from then on.
        for (int i = 0; i < params::numParameters; ++i)
        {
            instance.getBridge().parameter (i).addListener (this);
            pending[(size_t) i].store (true);
        }
    }

    ~Lv2Ui() override
    {
        for (int i = 0; i < params::numParameters; ++i)
            instance.getBridge().parameter (i).removeListener (this);

        host.reset();
    }

    bool ok() const { return host != nullptr && host->hasEditor(); }
    void* widget() const { return host->nativeWindow(); }

    void portEvent (std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    {
        const auto index = nebrisk::lv2::parameterIndexOf (port);

        if (index < 0 || format != 0 || size != sizeof (float) || buffer == nullptr)
            return;

        const auto value = *static_cast<const float*> (buffer);

        // Our own edit coming back: the editor may already be further on.
        if (value == lastWritten[(size_t) index])
            return;

        if (const auto plain = params::sanitisePlain (params::parameterTable[index], value))
            instance.getBridge().showHostValue (index, *plain);
    }

    int idle()
    {
        // JUCE's LV2 hosting embeds the window on its first pass over its window events, the pass
        // that also queues a callback on its own embedding window which must run before it closes
        // the editor (docs/hosts.md): the editor's paints and timers wait for XEmbed's notice, so
        // that no long idle call comes just before that pass. Without a notice, a few idle calls.
        if (!embedded)
            embedded = formats::HostDrivenMessageLoop::embeddingNotified (host->nativeWindow()) ||
                       ++idleCallsUnembedded >= idleCallsBeforeRunningUnembedded;

        if (embedded)
            loop.dispatch();

        instance.getBridge().dispatchHostChanges();
        sendPending();
        return 0;
    }

    void setScale (float scale) { host->setHostScale (scale); }
    void hostResized (int w, int h) { host->hostResized (w, h); }

private:
    // First in, last out: the editor is made and destroyed while the host drives JUCE's loop.
    formats::HostDrivenMessageLoop loop;
    Lv2Instance& instance;
    LV2UI_Write_Function writeFunction;
    LV2UI_Controller controller;
    const LV2UI_Resize* resize;
    const LV2UI_Touch* touch;
    std::unique_ptr<formats::EditorHost> host;
    static constexpr int idleCallsBeforeRunningUnembedded = 30;
    bool embedded = false;
    int idleCallsUnembedded = 0;

    std::array<std::atomic<bool>, params::numParameters> pending{}, began{}, ended{};
    std::array<float, params::numParameters> lastWritten{};

    // Any thread: a restore on the host's thread marks its values for the next idle call too,
    // which then shows the host what the restored state plays.
    void parameterValueChanged (int processorIndex, float) override
    {
        if (const auto index = instance.getBridge().indexOfProcessorIndex (processorIndex);
            index >= 0 && !instance.getBridge().isFromHost())
            pending[(size_t) index].store (true);
    }

    void parameterGestureChanged (int processorIndex, bool starting) override
    {
        if (const auto index = instance.getBridge().indexOfProcessorIndex (processorIndex); index >= 0)
            (starting ? began : ended)[(size_t) index].store (true);
    }

    void sendPending()
    {
        for (int i = 0; i < params::numParameters; ++i)
        {
            const auto port = nebrisk::lv2::firstParameter + (std::uint32_t) i;

            if (began[(size_t) i].exchange (false) && touch != nullptr)
                touch->touch (touch->handle, port, true);

            if (pending[(size_t) i].exchange (false))
            {
                const auto value = instance.getBridge().plainValue (i);
                lastWritten[(size_t) i] = value;
                writeFunction (controller, port, sizeof (float), 0, &value);
            }

            if (ended[(size_t) i].exchange (false) && touch != nullptr)
                touch->touch (touch->handle, port, false);
        }
    }
};

float scaleFactorOf (const LV2_Options_Option* options, const LV2_URID_Map* map)
{
    if (options == nullptr || map == nullptr)
        return 1.0f;

    const auto key = map->map (map->handle, LV2_UI__scaleFactor);
    const auto floatType = map->map (map->handle, LV2_ATOM__Float);
    const auto doubleType = map->map (map->handle, LV2_ATOM__Double);

    for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
        if (option->key == key && option->value != nullptr)
        {
            if (option->type == floatType && option->size == sizeof (float))
                return *static_cast<const float*> (option->value);

            if (option->type == doubleType && option->size == sizeof (double))
                return (float) *static_cast<const double*> (option->value);
        }

    return 1.0f;
}

struct UiHandle
{
    std::unique_ptr<Lv2Ui> ui;
    const LV2_URID_Map* map = nullptr;
};

UiHandle* uiOf (LV2UI_Handle handle)
{
    return static_cast<UiHandle*> (handle);
}

const LV2UI_Idle_Interface idleInterface{[] (LV2UI_Handle h) { return uiOf (h)->ui->idle(); }};

const LV2UI_Resize resizeInterface{nullptr, [] (LV2UI_Feature_Handle h, int w, int hgt)
                                   {
                                       uiOf (h)->ui->hostResized (w, hgt);
                                       return 0;
                                   }};

const LV2_Options_Interface optionsInterface{
    [] (LV2_Handle, LV2_Options_Option*) -> std::uint32_t { return LV2_OPTIONS_ERR_UNKNOWN; },
    [] (LV2_Handle h, const LV2_Options_Option* options) -> std::uint32_t
    {
        if (const auto* map = uiOf (h)->map)
        {
            const auto key = map->map (map->handle, LV2_UI__scaleFactor);

            for (auto* option = options; option->key != 0 || option->value != nullptr; ++option)
                if (option->key == key)
                {
                    const LV2_Options_Option one[] = {*option, {}};
                    uiOf (h)->ui->setScale (scaleFactorOf (one, map));
                }
        }

        return LV2_OPTIONS_SUCCESS;
    }};

const LV2UI_Descriptor uiDescriptor{
    nebrisk::lv2::uiUri,
    [] (const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write, LV2UI_Controller controller,
        LV2UI_Widget* widget, const LV2_Feature* const* features) -> LV2UI_Handle
    {
        auto* instance =
            static_cast<Lv2Instance*> (const_cast<void*> (featureData (features, LV2_INSTANCE_ACCESS_URI)));
        auto* parent = const_cast<void*> (featureData (features, LV2_UI__parent));

        if (instance == nullptr || parent == nullptr || write == nullptr || widget == nullptr)
            return nullptr;

        auto handle = std::make_unique<UiHandle>();
        handle->map = static_cast<const LV2_URID_Map*> (featureData (features, LV2_URID__map));
        const auto scale = scaleFactorOf (
            static_cast<const LV2_Options_Option*> (featureData (features, LV2_OPTIONS__options)), handle->map);
        handle->ui =
            std::make_unique<Lv2Ui> (*instance, write, controller, parent,
                                     static_cast<const LV2UI_Resize*> (featureData (features, LV2_UI__resize)),
                                     static_cast<const LV2UI_Touch*> (featureData (features, LV2_UI__touch)), scale);

        if (!handle->ui->ok())
            return nullptr;

        *widget = handle->ui->widget();
        return handle.release();
    },
    [] (LV2UI_Handle h) { delete uiOf (h); },
    [] (LV2UI_Handle h, std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer)
    { uiOf (h)->ui->portEvent (port, size, format, buffer); },
    [] (const char* uri) -> const void*
    {
        if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
            return &idleInterface;

        if (std::strcmp (uri, LV2_UI__resize) == 0)
            return &resizeInterface;

        if (std::strcmp (uri, LV2_OPTIONS__interface) == 0)
            return &optionsInterface;

        return nullptr;
    }};
} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (std::uint32_t index)
{
    return index == 0 ? &uiDescriptor : nullptr;
}
