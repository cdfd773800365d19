// tavikhub-vst3-probe BUNDLE: loads a VST3 bundle the way a host does and prints what
// it found, one "key=value" line each; exit status 1 when nothing could be loaded.

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tavikhub-vst3-probe BUNDLE" << std::endl;
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, juce::String::fromUTF8 (argv[1]));
    if (types.isEmpty())
    {
        std::cerr << "no plugin in " << argv[1] << std::endl;
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 44100.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not create: " << error << std::endl;
        return 1;
    }

    std::cout << "name=" << types[0]->name << "\nvendor=" << types[0]->manufacturerName
              << "\nformat=" << types[0]->pluginFormatName << "\ninstance=" << instance->getName()
              << "\nparameters=" << instance->getParameters().size() << std::endl;
    return 0;
}
