// The same as programs.js with Node's child_process: COUNT programs one
// after the other, after SLEEPERS processes left running by a program.
//   node programs_node.js COUNT SLEEPERS
// Node is no subreaper: the sleepers go to init (or to whatever subreaper
// runs the bench), and are stopped here at the end by their group.
const { spawn } = require("child_process");
const count = Number(process.argv[2]);
const sleepers = Number(process.argv[3]);
let next = 1, sum = 0, start = 0, group = 0;

function run() {
    if (next > count) {
        const ms = Date.now() - start;
        console.log(ms + " " + sum);
        try {
            process.kill(-group, "SIGTERM");
        } catch (e) {
            // none left in the group (no sleepers)
        }
        return;
    }
    next++;
    spawn("sh", ["-c", "exit 3"], { stdio: "pipe" }).on("exit", code => { sum += code; run(); });
}

const leaver = spawn("sh", ["-c", 'i=0; while [ $i -lt "$0" ]; do sleep 600 & i=$((i+1)); done; exit 0', String(sleepers)],
                     { stdio: "pipe", detached: true });
group = leaver.pid;
leaver.on("exit", () => { start = Date.now(); run(); });
