// The Windows build's PNG and JPEG formats, compiled into JUCE's juce_graphics in place of its
// loaders (cmake/JucePatches.cmake): Debian's JUCE has neither codec's sources and Debian builds
// neither for MinGW. Nothing in the plug-in or the app reads or writes such images on Windows
// (the app's icon is a Windows resource there); these formats recognise no file, so
// ImageFileFormat and ImageCache return an invalid image as for any unknown data.

namespace juce
{
PNGImageFormat::PNGImageFormat() = default;
PNGImageFormat::~PNGImageFormat() = default;

String PNGImageFormat::getFormatName()
{
    return "PNG";
}
bool PNGImageFormat::usesFileExtension (const File& f)
{
    return f.hasFileExtension ("png");
}
bool PNGImageFormat::canUnderstand (InputStream&)
{
    return false;
}
Image PNGImageFormat::decodeImage (InputStream&)
{
    return {};
}
bool PNGImageFormat::writeImageToStream (const Image&, OutputStream&)
{
    return false;
}

JPEGImageFormat::JPEGImageFormat()
    : quality (-1.0f)
{
}
JPEGImageFormat::~JPEGImageFormat() = default;

void JPEGImageFormat::setQuality (float newQuality)
{
    quality = newQuality;
}
String JPEGImageFormat::getFormatName()
{
    return "JPEG";
}
bool JPEGImageFormat::usesFileExtension (const File& f)
{
    return f.hasFileExtension ("jpeg;jpg");
}
bool JPEGImageFormat::canUnderstand (InputStream&)
{
    return false;
}
Image JPEGImageFormat::decodeImage (InputStream&)
{
    return {};
}
bool JPEGImageFormat::writeImageToStream (const Image&, OutputStream&)
{
    return false;
}
} // namespace juce
