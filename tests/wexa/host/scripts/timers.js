// Timers run in the order of their due time, then in the order they were set.
// exit: 0
// out: a0,b10,b10-second,tick1,args pq,c30,tick2,tick3
const order = [];
setTimeout(() => order.push("c30"), 30);
setTimeout(() => order.push("a0"), 0);
setTimeout(() => order.push("b10"), 10);
setTimeout(() => order.push("b10-second"), 10);
const cleared = setTimeout(() => order.push("cleared"), 5);
clearTimeout(cleared);
setTimeout((x, y) => order.push("args " + x + y), 20, "p", "q");
// A timer cleared by an earlier one due at the same time does not run.
let victim = 0;
setTimeout(() => clearTimeout(victim), 25);
victim = setTimeout(() => order.push("victim"), 25);
let ticks = 0;
const interval = setInterval(() => {
    order.push("tick" + (++ticks));
    if (ticks === 3) {
        clearInterval(interval);
        console.log(order.join(","));
        wexa.exit(0);
    }
}, 15);
