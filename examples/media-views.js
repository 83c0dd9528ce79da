// Content views in one window through libvogui: a bar chart with negative
// values, an image with its navigator, and an SVG drawing.
//
//   wexa-host --load vogui examples/media-views.js
//
// The image is itself drawn by the vector icons module: an SVG landscape
// rendered once into a PNG of the icon cache (the runtime's "icons" data
// folder), then shown by the image view at full size, so that it scrolls
// and the navigator in its corner marks the visible part. Without a display
// the host runs on Qt's offscreen platform; what happens is printed. The
// window stays open to the end.
const win = NativeModules.RCTQWinManager;
const icons = NativeModules.RNVectorIconsManager;
const WINDOW = 1;

const LANDSCAPE = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 1200 800">
  <rect width="1200" height="800" fill="#87ceeb"/>
  <circle cx="950" cy="180" r="90" fill="#ffd700"/>
  <path d="M0 560 L300 260 L560 560 Z" fill="#556b2f"/>
  <path d="M380 560 L760 200 L1200 560 Z" fill="#6b8e23"/>
  <rect y="560" width="1200" height="240" fill="#228b22"/>
</svg>`;

const BADGE = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">
  <circle cx="50" cy="50" r="46" fill="#1e90ff"/>
  <path d="M28 52 L44 68 L74 34" stroke="#ffffff" stroke-width="10" fill="none"/>
</svg>`;

const picture = icons.getImageForSvgSync("media-views-landscape", LANDSCAPE);
console.log("landscape drawn into the icon cache: " + (picture.startsWith(icons.IconPath) ? "yes" : "no"));

let done = null;
const finished = new Promise(resolve => { done = resolve; });

AppRegistry.registerComponent("Media", rootTag => {
    const chart = UIManager.allocateTag();
    const image = UIManager.allocateTag();
    const svg = UIManager.allocateTag();

    // Grouped bars, one set per row; the second row goes below zero.
    UIManager.createView(chart, "RCTQChartView", rootTag, {
        chartType: 1,
        categories: ["Mon", "Tue", "Wed", "Thu"],
        datas: [[3, 5, 2, 6], [-2, 1, -4, 3]],
        // Values stand outside the bars, on the white background: dark text.
        props: [{ label: "answers", color: "#e4572e", labelColor: "#333333" },
                { label: "score", color: "#17bebb", labelColor: "#333333" }],
        fontSize: 9,
        labelsPosition: 3,
        backgroundColor: "#ffffff",
        style: { left: 10, top: 10, width: 400, height: 320 },
    });

    // Fitted first; then shown at full size, so that it scrolls and the
    // navigator shows for four seconds in the bottom-right corner.
    UIManager.createView(image, "RCTQImageView", rootTag, {
        thumbSize: { width: 120, height: 120 },
        thumbOffset: { x: -10, y: -10 },
        onScaleChanged: event => console.log("image fitted at scale " + event.factor.toFixed(2)),
        onLoadFinished: event => {
            console.log("image loaded: error " + event.error);
            UIManager.updateView(image, "RCTQImageView", { scale: 1.0 });
            console.log("image shown at scale 1");
            setTimeout(done, 300);
        },
        style: { left: 420, top: 10, width: 320, height: 320 },
    });

    // The SVG view draws the document itself, fitted into its frame.
    UIManager.createView(svg, "RCTQSvgImage", rootTag, {
        svgXmlData: BADGE,
        resizeMode: 0,
        style: { left: 750, top: 10, width: 200, height: 320 },
    });
    UIManager.setChildren(rootTag, [chart, image, svg]);
    UIManager.updateView(image, "RCTQImageView", { image: picture });
    console.log("views made: chart, image, svg");
});

win.createWindow(WINDOW, {
    title: "Media views",
    app_name: "Media",
    geometry: { width: 960, height: 340 },
}, () => {});

finished.then(() => {
    console.log("done");
    wexa.exit(0);
});
