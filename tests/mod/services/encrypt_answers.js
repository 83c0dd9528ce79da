// What a script gets from encrypt and decrypt: a text encrypted, then
// decrypted again, each answer printed.
//
//   wexa-host --load vomod encrypt_answers.js
const utils = NativeModules.RNAppUtils;

utils.encrypt("secret", "key", cipher => {
    console.log("encrypt: " + (cipher === "" ? '""' : "a cipher text"));
    utils.decrypt(cipher, "key", plain => {
        console.log("decrypt: " + JSON.stringify(plain));
        wexa.exit(0);
    });
});
