#ifndef RNVECTORICONSMANAGER_H
#define RNVECTORICONSMANAGER_H

#include "voguiglobal.h"
#include <wexamodule.h>

#include <QtGui/QColor>

// The vector icons module: draws icon-font glyphs and SVG documents once
// into PNG files of the icon cache folder (the runtime's "icons" data
// folder), so that scripts show them as ordinary image files; a later
// request with the same key answers the cached file. Glyphs are drawn at the
// application's device-pixel ratio.
// A glyph's key holds the family in use, the glyph, the pixel size and the
// colour with its alpha; an SVG's file name holds the caller's name and the
// digest of its data, so that new data never answers an old picture. Files
// are written whole or not at all.
// Created by the module entry and owned by the runtime; lives on the GUI
// thread, where its four methods run.
class RNVectorIconsManager : public WEXAModule
{
    Q_OBJECT
public:
    RNVectorIconsManager();
    ~RNVectorIconsManager() override;

    void setBridge(WEXABridge *bridge) override;
    QVariant getConstants() override;

    Q_INVOKABLE WEXA_PROMISE_UI void getImageForFont(const QVariant &fontName, const QVariant &glyph,
                                                     const QVariant &fontSize, const QVariant &color,
                                                     const QVariant &resolver, const QVariant &rejecter);
    Q_INVOKABLE WEXA_SYNC_UI QVariant getImageForFontSync(const QVariant &fontName, const QVariant &glyph,
                                                          const QVariant &fontSize, const QVariant &color);
    Q_INVOKABLE WEXA_PROMISE_UI void getImageForSvg(const QVariant &name, const QVariant &data,
                                                    const QVariant &resolver, const QVariant &rejecter);
    Q_INVOKABLE WEXA_SYNC_UI QVariant getImageForSvgSync(const QVariant &name, const QVariant &data);

    // The file of a glyph or an SVG document, drawn when not cached yet;
    // empty text when it could not be made.
    QString createGlyphImagePathForFont(const QString &family, const QString &glyph, int size, const QColor &color);
    QString createImagePathForSvg(const QString &name, const QByteArray &data);

    // The glyph's pixel size at a device-pixel ratio, and its cache key.
    static int glyphPixelSize(int pointSize, double ratio);
    static QString glyphKey(const QString &family, const QString &glyph, int pixelSize, const QColor &color);
    // The largest point size drawn; larger requests are refused.
    static constexpr int MaxFontSize = 1024;
    // The largest SVG picture drawn, in pixels; larger view boxes fail.
    static constexpr qint64 MaxSvgPixels = 8192 * 8192;

private:
    void settle(const QString &path, const QVariant &resolver, const QVariant &rejecter);

    WEXABridge *m_bridge = nullptr;
};

#endif // RNVECTORICONSMANAGER_H
